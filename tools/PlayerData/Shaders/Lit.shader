// The built-in lit shader: albedo colour and texture lit in the forward passes (the base pass
// with ambient harmonics, the main directional light and either four vertex lights or the baked
// lightmap; one additive pass per further light of each kind), a vertex-lit pass for the
// vertex-lit path and a shadow caster; every lit pass in the fog variants.
Shader "Velto/Lit" {
  Properties {
    _Color ("Color", Color) = (1, 1, 1, 1)
    _MainTex ("Albedo", 2D) = "white" {}
  }
  SubShader {
    Tags { "RenderType" = "Opaque" }
    LOD 100
    Pass {
      Name "FORWARD"
      Tags { "LightMode" = "ForwardBase" }
      Program "vp" {
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" }
          GpuProgramIndex 0
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" }
          GpuProgramIndex 1
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" }
          GpuProgramIndex 2
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" }
          GpuProgramIndex 3
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" }
          GpuProgramIndex 4
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" }
          GpuProgramIndex 5
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" }
          GpuProgramIndex 6
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" }
          GpuProgramIndex 7
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" }
          GpuProgramIndex 8
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_LINEAR" }
          GpuProgramIndex 9
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_EXP" }
          GpuProgramIndex 10
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_EXP2" }
          GpuProgramIndex 11
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" }
          GpuProgramIndex 0
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" }
          GpuProgramIndex 1
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" }
          GpuProgramIndex 2
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" }
          GpuProgramIndex 3
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" }
          GpuProgramIndex 4
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" }
          GpuProgramIndex 5
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" }
          GpuProgramIndex 6
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" }
          GpuProgramIndex 7
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" }
          GpuProgramIndex 8
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_LINEAR" }
          GpuProgramIndex 9
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_EXP" }
          GpuProgramIndex 10
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_EXP2" }
          GpuProgramIndex 11
        }
      }
    }
    Pass {
      Name "FORWARD_DELTA"
      Tags { "LightMode" = "ForwardAdd" }
      Blend One One
      ZWrite Off
      Program "vp" {
        SubProgram "gles3 glcore " {
          Keywords { "POINT" }
          GpuProgramIndex 12
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_LINEAR" }
          GpuProgramIndex 13
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP" }
          GpuProgramIndex 14
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP2" }
          GpuProgramIndex 15
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" }
          GpuProgramIndex 16
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" }
          GpuProgramIndex 17
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" }
          GpuProgramIndex 18
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" }
          GpuProgramIndex 19
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" }
          GpuProgramIndex 20
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" }
          GpuProgramIndex 21
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" }
          GpuProgramIndex 22
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" }
          GpuProgramIndex 23
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" }
          GpuProgramIndex 24
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_LINEAR" }
          GpuProgramIndex 25
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP" }
          GpuProgramIndex 26
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP2" }
          GpuProgramIndex 27
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" }
          GpuProgramIndex 28
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" }
          GpuProgramIndex 29
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" }
          GpuProgramIndex 30
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" }
          GpuProgramIndex 31
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " {
          Keywords { "POINT" }
          GpuProgramIndex 12
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_LINEAR" }
          GpuProgramIndex 13
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP" }
          GpuProgramIndex 14
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP2" }
          GpuProgramIndex 15
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" }
          GpuProgramIndex 16
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" }
          GpuProgramIndex 17
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" }
          GpuProgramIndex 18
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" }
          GpuProgramIndex 19
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" }
          GpuProgramIndex 20
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" }
          GpuProgramIndex 21
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" }
          GpuProgramIndex 22
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" }
          GpuProgramIndex 23
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" }
          GpuProgramIndex 24
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_LINEAR" }
          GpuProgramIndex 25
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP" }
          GpuProgramIndex 26
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP2" }
          GpuProgramIndex 27
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" }
          GpuProgramIndex 28
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" }
          GpuProgramIndex 29
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" }
          GpuProgramIndex 30
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" }
          GpuProgramIndex 31
        }
      }
    }
    Pass {
      Name "VERTEX"
      Tags { "LightMode" = "Vertex" }
      Program "vp" {
        SubProgram "gles3 glcore " { GpuProgramIndex 32 }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_LINEAR" }
          GpuProgramIndex 33
        }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_EXP" }
          GpuProgramIndex 34
        }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_EXP2" }
          GpuProgramIndex 35
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " { GpuProgramIndex 32 }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_LINEAR" }
          GpuProgramIndex 33
        }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_EXP" }
          GpuProgramIndex 34
        }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_EXP2" }
          GpuProgramIndex 35
        }
      }
    }
    Pass {
      Name "ShadowCaster"
      Tags { "LightMode" = "ShadowCaster" }
      ZWrite On ZTest LEqual
      Program "vp" {
        SubProgram "gles3 glcore " { GpuProgramIndex 36 }
      }
      Program "fp" {
        SubProgram "gles3 glcore " { GpuProgramIndex 36 }
      }
    }
  }
  Fallback Off
}
