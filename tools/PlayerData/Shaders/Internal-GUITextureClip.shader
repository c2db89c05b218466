// Draws GUI style textures inside the GUI clip rectangle: the texture times the vertex colour,
// its alpha masked per pixel by the GUI clip texture; alpha blended, no depth, no culling.
Shader "Hidden/Internal-GUITextureClip" {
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
