// Plain texture copy used by blits: no depth test or write, no culling.
Shader "Hidden/BlitCopy" {
  Properties {
    _MainTex ("Texture", 2D) = "white" {}
  }
  SubShader {
    Pass {
      ZTest Always Cull Off ZWrite Off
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
