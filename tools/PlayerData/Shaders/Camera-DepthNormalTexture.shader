// The camera's depth-normals texture: view-space normal x and y and linear depth of every
// opaque object, drawn as a replacement by the "RenderType" tag. One subshader per render type
// the project's materials draw opaque with; transparent objects have no subshader and stay out.
Shader "Hidden/Camera-DepthNormalTexture" {
  SubShader {
    Tags { "RenderType" = "Opaque" }
    Pass {
      Cull Back ZWrite On ZTest LEqual
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
  }
  Fallback Off
}
