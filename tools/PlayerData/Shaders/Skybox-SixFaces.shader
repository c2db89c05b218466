// The built-in six-faced sky: one pass per cube face, each with its own texture.
Shader "Velto/Skybox Six Faces" {
  Properties {
    _Tint ("Tint Color", Color) = (0.5, 0.5, 0.5, 0.5)
    _FrontTex ("Front (+Z)", 2D) = "grey" {}
    _BackTex ("Back (-Z)", 2D) = "grey" {}
    _RightTex ("Right (+X)", 2D) = "grey" {}
    _LeftTex ("Left (-X)", 2D) = "grey" {}
    _UpTex ("Up (+Y)", 2D) = "grey" {}
    _DownTex ("Down (-Y)", 2D) = "grey" {}
  }
  SubShader {
    Tags { "Queue" = "Background" "RenderType" = "Background" }
    Pass {
      Cull Off ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
    Pass {
      Cull Off ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 1 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 1 } }
    }
    Pass {
      Cull Off ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 2 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 2 } }
    }
    Pass {
      Cull Off ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 3 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 3 } }
    }
    Pass {
      Cull Off ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 4 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 4 } }
    }
    Pass {
      Cull Off ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 5 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 5 } }
    }
  }
  Fallback Off
}
