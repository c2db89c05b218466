// The default sprite shader: premultiplied alpha blending in the transparent queue. Entry 0 is
// the plain variant, entry 1 the one compiled with ETC1_EXTERNAL_ALPHA.
Shader "Sprites/Default" {
  Properties {
    [PerRendererData] _MainTex ("Sprite Texture", 2D) = "white" {}
    _Color ("Tint", Color) = (1, 1, 1, 1)
    [PerRendererData] _AlphaTex ("External Alpha", 2D) = "white" {}
    [PerRendererData] _EnableExternalAlpha ("Enable External Alpha", Float) = 0
  }
  SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" "PreviewType" = "Plane" "CanUseSpriteAtlas" = "True" }
    Cull Off
    Lighting Off
    ZWrite Off
    Blend One OneMinusSrcAlpha
    Pass {
      Program "vp" {
        SubProgram "gles3 glcore " {
          GpuProgramIndex 0
        }
        SubProgram "gles3 glcore " {
          Keywords { "ETC1_EXTERNAL_ALPHA" }
          GpuProgramIndex 1
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " {
          GpuProgramIndex 0
        }
        SubProgram "gles3 glcore " {
          Keywords { "ETC1_EXTERNAL_ALPHA" }
          GpuProgramIndex 1
        }
      }
    }
  }
  Fallback Off
}
