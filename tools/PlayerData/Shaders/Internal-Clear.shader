// Clears render targets by drawing a quad; pass index bit 0 writes colour, bit 1 depth and
// bit 2 stencil (with the reference from _Stencil).
Shader "Hidden/InternalClear" {
  Properties {
    _Stencil ("Stencil", Float) = 0
  }
  SubShader {
    Tags { "ForceSupported" = "True" }
    // pass 0: colour off, depth off, stencil off
    Pass {
      ZTest Always Cull Off
      ColorMask 0
      ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
    // pass 1: colour on, depth off, stencil off
    Pass {
      ZTest Always Cull Off
      ColorMask RGBA
      ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
    // pass 2: colour off, depth on, stencil off
    Pass {
      ZTest Always Cull Off
      ColorMask 0
      ZWrite On
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
    // pass 3: colour on, depth on, stencil off
    Pass {
      ZTest Always Cull Off
      ColorMask RGBA
      ZWrite On
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
    // pass 4: colour off, depth off, stencil on
    Pass {
      ZTest Always Cull Off
      ColorMask 0
      ZWrite Off
      Stencil { Ref [_Stencil] Comp Always Pass Replace }
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
    // pass 5: colour on, depth off, stencil on
    Pass {
      ZTest Always Cull Off
      ColorMask RGBA
      ZWrite Off
      Stencil { Ref [_Stencil] Comp Always Pass Replace }
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
    // pass 6: colour off, depth on, stencil on
    Pass {
      ZTest Always Cull Off
      ColorMask 0
      ZWrite On
      Stencil { Ref [_Stencil] Comp Always Pass Replace }
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
    // pass 7: colour on, depth on, stencil on
    Pass {
      ZTest Always Cull Off
      ColorMask RGBA
      ZWrite On
      Stencil { Ref [_Stencil] Comp Always Pass Replace }
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
  }
  Fallback Off
}
