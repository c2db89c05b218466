// The default surface shader of new materials: albedo colour and texture lit by the main
// directional light (base pass) and by each further light (additive pass), a metallic and
// smoothness response with a simple specular term, a shadow-caster pass and the realtime GI's
// meta pass.
Shader "Standard" {
  Properties {
    _Color ("Color", Color) = (1, 1, 1, 1)
    _MainTex ("Albedo", 2D) = "white" {}
    _Glossiness ("Smoothness", Range(0.0, 1.0)) = 0.5
    _Metallic ("Metallic", Range(0.0, 1.0)) = 0.0
  }
  SubShader {
    Tags { "RenderType" = "Opaque" }
    LOD 300
    Pass {
      Name "FORWARD"
      Tags { "LightMode" = "ForwardBase" }
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 0 } }
    }
    Pass {
      Name "FORWARD_DELTA"
      Tags { "LightMode" = "ForwardAdd" }
      Blend One One
      ZWrite Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 1 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 1 } }
    }
    Pass {
      Name "ShadowCaster"
      Tags { "LightMode" = "ShadowCaster" }
      ZWrite On ZTest LEqual
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 2 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 2 } }
    }
    Pass {
      Name "META"
      Tags { "LightMode" = "Meta" }
      Cull Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 3 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 3 } }
    }
  }
  Fallback Off
}
