// The default shader of canvas elements: the texture (plus _TextureSampleAdd, which turns an
// alpha-only texture white) times the vertex colour, cut to _ClipRect when _UseClipRect is set;
// alpha blended without depth writes. The depth test comes from the global
// velto_GUIZTestMode: always (8) for overlay canvases, less-equal (4) in cameras.
Shader "UI/Default" {
  Properties {
    [PerRendererData] _MainTex ("Sprite Texture", 2D) = "white" {}
    _Color ("Tint", Color) = (1, 1, 1, 1)
  }
  SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" "PreviewType" = "Plane" "CanUseSpriteAtlas" = "True" }
    Cull Off
    Lighting Off
    ZWrite Off
    ZTest [velto_GUIZTestMode]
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
