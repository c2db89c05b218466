// The graphics settings' legacy-deferred (light pre-pass) lighting shader: pass 0 for LDR
// cameras multiplies each light into the light buffer, pass 1 for HDR cameras adds it (each
// with a variant per light type).
Shader "Hidden/Internal-PrePassLighting" {
  Properties {
    _LightTexture0 ("", any) = "" {}
    _LightTextureB0 ("", 2D) = "" {}
    _ShadowMapTexture ("", any) = "" {}
  }
  SubShader {
    Pass {
      ZWrite Off
      Blend DstColor Zero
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
      ZWrite Off
      Blend One One
      Program "vp" {
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" }
          GpuProgramIndex 3
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" }
          GpuProgramIndex 4
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" }
          GpuProgramIndex 5
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" }
          GpuProgramIndex 3
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" }
          GpuProgramIndex 4
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" }
          GpuProgramIndex 5
        }
      }
    }
  }
  Fallback Off
}
