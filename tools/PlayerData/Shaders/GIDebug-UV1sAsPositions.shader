// The realtime GI's chart overlay: a renderer's lightmap coordinates used as positions, drawn
// in one colour (in wireframe by the caller).
Shader "Hidden/GIDebug/UV1sAsPositions" {
  Properties {
    _Color ("Color", Color) = (1, 1, 1, 1)
    _StaticUV1 ("Static UV1", Float) = 0
  }
  SubShader {
    Tags { "RenderType" = "Transparent" }
    ZTest Always ZWrite Off Cull Off
    Blend SrcAlpha OneMinusSrcAlpha
    Pass {
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
  }
  Fallback Off
}
