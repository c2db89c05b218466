// Deferred shading's reflections: pass 0 draws the default reflection and each probe's box into
// the reflections buffer (blend factors from _SrcBlend and _DstBlend), pass 1 adds the buffer
// into the light buffer.
Shader "Hidden/Internal-DeferredReflections" {
  Properties {
    _SrcBlend ("", Float) = 1
    _DstBlend ("", Float) = 0
  }
  SubShader {
    Pass {
      ZWrite Off
      Blend [_SrcBlend] [_DstBlend]
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
    Pass {
      ZTest Always Cull Off ZWrite Off
      Blend [_SrcBlend] [_DstBlend]
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 1 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 1 } }
    }
  }
  Fallback Off
}
