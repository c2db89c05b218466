// The default shader of canvas elements: the texture (plus _TextureSampleAdd, which turns an
// alpha-only texture white) times the vertex colour, cut to _ClipRect when _UseClipRect is set;
// alpha blended without depth writes. The depth test comes from the global
// velto_GUIZTestMode: always (8) for overlay canvases, less-equal (4) in cameras. The stencil
// state and colour write mask come from the material, so masks write and masked graphics test
// the stencil; the VELTO_UI_ALPHACLIP variant drops almost transparent pixels, so a mask writes
// the stencil only where its graphic shows.
Shader "UI/Default" {
  Properties {
    [PerRendererData] _MainTex ("Sprite Texture", 2D) = "white" {}
    _Color ("Tint", Color) = (1, 1, 1, 1)
    _StencilComp ("Stencil Comparison", Float) = 8
    _Stencil ("Stencil ID", Float) = 0
    _StencilOp ("Stencil Operation", Float) = 0
    _StencilWriteMask ("Stencil Write Mask", Float) = 255
    _StencilReadMask ("Stencil Read Mask", Float) = 255
    _ColorMask ("Color Mask", Float) = 15
    _UseUIAlphaClip ("Use Alpha Clip", Float) = 0
  }
  SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" "PreviewType" = "Plane" "CanUseSpriteAtlas" = "True" }
    Stencil {
      Ref [_Stencil]
      Comp [_StencilComp]
      Pass [_StencilOp]
      ReadMask [_StencilReadMask]
      WriteMask [_StencilWriteMask]
    }
    Cull Off
    Lighting Off
    ZWrite Off
    ZTest [velto_GUIZTestMode]
    Blend SrcAlpha OneMinusSrcAlpha
    ColorMask [_ColorMask]
    Pass {
      Program "vp" {
        SubProgram "gles3 glcore " {
          GpuProgramIndex 0
        }
        SubProgram "gles3 glcore " {
          Keywords { "VELTO_UI_ALPHACLIP" }
          GpuProgramIndex 1
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " {
          GpuProgramIndex 0
        }
        SubProgram "gles3 glcore " {
          Keywords { "VELTO_UI_ALPHACLIP" }
          GpuProgramIndex 1
        }
      }
    }
  }
  Fallback Off
}
