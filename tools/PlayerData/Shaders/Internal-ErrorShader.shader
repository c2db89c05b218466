// Drawn in place of any shader that cannot run: opaque magenta, no culling, depth as usual.
// Its program is blob entry 0 (one GLSL text holding both stages).
Shader "Hidden/InternalErrorShader" {
  SubShader {
    Pass {
      Cull Off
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
