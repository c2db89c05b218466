// Draws GUI textures over the scene: alpha blended, no depth, no culling.
Shader "Hidden/Internal-GUITexture" {
  Properties {
    _MainTex ("Texture", 2D) = "white" {}
  }
  SubShader {
    Tags { "ForceSupported" = "True" }
    Pass {
      Lighting Off
      Blend SrcAlpha OneMinusSrcAlpha
      Cull Off ZWrite Off ZTest Always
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
