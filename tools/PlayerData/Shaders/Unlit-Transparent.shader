// Unlit, alpha-blended texture: no lighting, no depth write, drawn in the transparent queue.
Shader "Unlit/Transparent" {
  Properties {
    _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
  }
  SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
    LOD 100
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    Pass {
      Program "vp" {
        SubProgram "gles3 glcore " {
          GpuProgramIndex 0
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " {
          GpuProgramIndex 0
        }
      }
    }
  }
  Fallback Off
}
