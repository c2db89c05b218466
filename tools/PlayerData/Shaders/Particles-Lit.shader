// Lit alpha-blended particles: the tinted texture lit by ambient light and the main light through
// the particle normals (the renderer's normal direction bends them).
Shader "Particles/Lit Blended" {
  Properties {
    _TintColor ("Tint Color", Color) = (0.5, 0.5, 0.5, 0.5)
    _MainTex ("Particle Texture", 2D) = "white" {}
  }
  SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
    Cull Off
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    Pass {
      Tags { "LightMode" = "ForwardBase" }
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
  }
  Fallback Off
}
