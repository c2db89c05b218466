// Deferred shading: pass 0 draws one light's shape into the light buffer reading the G-buffer
// (entries 0-2 for directional, point and spot lights; blend factors from _SrcBlend and
// _DstBlend), pass 1 copies the light buffer into the camera target (entry 3).
Shader "Hidden/Internal-DeferredShading" {
  Properties {
    _LightTexture0 ("", any) = "" {}
    _LightTextureB0 ("", 2D) = "" {}
    _ShadowMapTexture ("", any) = "" {}
    _SrcBlend ("", Float) = 1
    _DstBlend ("", Float) = 1
  }
  SubShader {
    Pass {
      ZWrite Off
      Blend [_SrcBlend] [_DstBlend]
      Program "vp" {
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" }
          GpuProgramIndex 0
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" }
          GpuProgramIndex 1
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" }
          GpuProgramIndex 2
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" }
          GpuProgramIndex 0
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" }
          GpuProgramIndex 1
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" }
          GpuProgramIndex 2
        }
      }
    }
    Pass {
      ZTest Always Cull Off ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 3 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 3 } }
    }
  }
  Fallback Off
}
