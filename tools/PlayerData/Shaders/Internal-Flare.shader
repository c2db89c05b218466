// Lens-flare elements: camera-space quads of the flare texture tinted by their colour, added to
// what is behind them, over everything (no depth test, no depth write, no culling). The texture
// is the global "_FlareTexture" the flare manager sets per flare, so the material declares none.
Shader "Hidden/Internal-Flare" {
  SubShader {
    Tags { "ForceSupported" = "True" "RenderType" = "Overlay" }
    Pass {
      Lighting Off
      Blend One One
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
