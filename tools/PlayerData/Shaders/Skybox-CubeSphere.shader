// The built-in cube-map sky: one pass, marked for the skybox sphere.
Shader "Velto/Skybox Cube Sphere" {
  Properties {
    _Tint ("Tint Color", Color) = (0.5, 0.5, 0.5, 0.5)
    _Tex ("Cubemap", Cube) = "grey" {}
  }
  SubShader {
    Tags { "Queue" = "Background" "RenderType" = "Background" "SkyboxShape" = "Sphere" }
    Pass {
      Cull Off ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
  }
  Fallback Off
}
