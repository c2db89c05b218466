// Combines the deferred G-buffer's depth and normals into the camera's depth-normals texture.
Shader "Hidden/Internal-CombineDepthNormals" {
  SubShader {
    Pass {
      ZTest Always Cull Off ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
  }
  Fallback Off
}
