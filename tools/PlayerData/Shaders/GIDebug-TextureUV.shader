// The realtime GI's texture overlay: a GI texture on a quad, its HDR encoding decoded and made
// linear when asked.
Shader "Hidden/GIDebug/TextureUV" {
  Properties {
    _MainTex ("Texture", 2D) = "white" {}
    _StaticUV1 ("Static UV1", Float) = 0
    _Decode_HDR ("Decode HDR", Vector) = (-1, 1, 0, 0)
    _ConvertToLinearSpace ("Convert to linear", Float) = 0
  }
  SubShader {
    Tags { "RenderType" = "Opaque" }
    ZTest Always ZWrite Off Cull Off
    Pass {
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
  }
  Fallback Off
}
