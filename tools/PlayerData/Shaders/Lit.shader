// The built-in lit shader: albedo colour and texture lit in the forward passes (the base pass
// with ambient harmonics, the main directional light and either four vertex lights or the baked
// lightmap; one additive pass per further light of each kind), a vertex-lit pass for the
// vertex-lit path, a shadow caster and the realtime GI's meta pass; every lit pass in the fog variants, the base and additive
// passes also in the shadow variants of their light (the screen-space mask, a depth map with
// hardware or plain comparison, soft or not, a cube of packed distances), the caster also packing
// a point light's distance.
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
          Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
          GpuProgramIndex 1
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 2
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" }
          GpuProgramIndex 3
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 4
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 5
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" }
          GpuProgramIndex 6
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_SCREEN" }
          GpuProgramIndex 7
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 8
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" }
          GpuProgramIndex 9
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 10
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 11
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" }
          GpuProgramIndex 12
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_SCREEN" }
          GpuProgramIndex 13
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 14
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" }
          GpuProgramIndex 15
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 16
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 17
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" }
          GpuProgramIndex 18
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_SCREEN" }
          GpuProgramIndex 19
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 20
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" }
          GpuProgramIndex 21
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 22
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 23
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" }
          GpuProgramIndex 24
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "SHADOWS_SCREEN" }
          GpuProgramIndex 25
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 26
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "SHADOWS_DEPTH" }
          GpuProgramIndex 27
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 28
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 29
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" }
          GpuProgramIndex 30
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" "SHADOWS_SCREEN" }
          GpuProgramIndex 31
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 32
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" "SHADOWS_DEPTH" }
          GpuProgramIndex 33
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 34
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 35
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" }
          GpuProgramIndex 36
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" "SHADOWS_SCREEN" }
          GpuProgramIndex 37
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 38
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" "SHADOWS_DEPTH" }
          GpuProgramIndex 39
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 40
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 41
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" }
          GpuProgramIndex 42
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" "SHADOWS_SCREEN" }
          GpuProgramIndex 43
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 44
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" "SHADOWS_DEPTH" }
          GpuProgramIndex 45
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 46
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 47
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" }
          GpuProgramIndex 48
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_LINEAR" }
          GpuProgramIndex 49
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_EXP" }
          GpuProgramIndex 50
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_EXP2" }
          GpuProgramIndex 51
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" }
          GpuProgramIndex 0
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
          GpuProgramIndex 1
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 2
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" }
          GpuProgramIndex 3
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 4
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 5
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" }
          GpuProgramIndex 6
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_SCREEN" }
          GpuProgramIndex 7
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 8
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" }
          GpuProgramIndex 9
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 10
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 11
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" }
          GpuProgramIndex 12
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_SCREEN" }
          GpuProgramIndex 13
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 14
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" }
          GpuProgramIndex 15
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 16
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 17
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" }
          GpuProgramIndex 18
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_SCREEN" }
          GpuProgramIndex 19
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 20
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" }
          GpuProgramIndex 21
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 22
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 23
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" }
          GpuProgramIndex 24
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "SHADOWS_SCREEN" }
          GpuProgramIndex 25
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 26
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "SHADOWS_DEPTH" }
          GpuProgramIndex 27
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 28
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 29
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" }
          GpuProgramIndex 30
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" "SHADOWS_SCREEN" }
          GpuProgramIndex 31
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 32
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" "SHADOWS_DEPTH" }
          GpuProgramIndex 33
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 34
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 35
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" }
          GpuProgramIndex 36
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" "SHADOWS_SCREEN" }
          GpuProgramIndex 37
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 38
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" "SHADOWS_DEPTH" }
          GpuProgramIndex 39
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 40
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 41
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" }
          GpuProgramIndex 42
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" "SHADOWS_SCREEN" }
          GpuProgramIndex 43
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 44
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" "SHADOWS_DEPTH" }
          GpuProgramIndex 45
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 46
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 47
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" }
          GpuProgramIndex 48
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_LINEAR" }
          GpuProgramIndex 49
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_EXP" }
          GpuProgramIndex 50
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "LIGHTMAP_ON" "FOG_EXP2" }
          GpuProgramIndex 51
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
          GpuProgramIndex 52
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "SHADOWS_CUBE" }
          GpuProgramIndex 53
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 54
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_LINEAR" }
          GpuProgramIndex 55
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_LINEAR" "SHADOWS_CUBE" }
          GpuProgramIndex 56
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_LINEAR" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 57
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP" }
          GpuProgramIndex 58
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP" "SHADOWS_CUBE" }
          GpuProgramIndex 59
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 60
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP2" }
          GpuProgramIndex 61
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP2" "SHADOWS_CUBE" }
          GpuProgramIndex 62
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP2" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 63
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" }
          GpuProgramIndex 64
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 65
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "SHADOWS_DEPTH" }
          GpuProgramIndex 66
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 67
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 68
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" }
          GpuProgramIndex 69
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 70
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" }
          GpuProgramIndex 71
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 72
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 73
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" }
          GpuProgramIndex 74
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 75
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" "SHADOWS_DEPTH" }
          GpuProgramIndex 76
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 77
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 78
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" }
          GpuProgramIndex 79
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 80
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" "SHADOWS_DEPTH" }
          GpuProgramIndex 81
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 82
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 83
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" }
          GpuProgramIndex 84
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
          GpuProgramIndex 85
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 86
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" }
          GpuProgramIndex 87
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 88
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 89
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" }
          GpuProgramIndex 90
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_SCREEN" }
          GpuProgramIndex 91
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 92
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" }
          GpuProgramIndex 93
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 94
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 95
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" }
          GpuProgramIndex 96
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_SCREEN" }
          GpuProgramIndex 97
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 98
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" }
          GpuProgramIndex 99
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 100
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 101
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" }
          GpuProgramIndex 102
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_SCREEN" }
          GpuProgramIndex 103
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 104
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" }
          GpuProgramIndex 105
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 106
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 107
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" }
          GpuProgramIndex 108
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "SHADOWS_CUBE" }
          GpuProgramIndex 109
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 110
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_LINEAR" }
          GpuProgramIndex 111
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_LINEAR" "SHADOWS_CUBE" }
          GpuProgramIndex 112
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_LINEAR" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 113
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP" }
          GpuProgramIndex 114
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP" "SHADOWS_CUBE" }
          GpuProgramIndex 115
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 116
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP2" }
          GpuProgramIndex 117
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP2" "SHADOWS_CUBE" }
          GpuProgramIndex 118
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP2" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 119
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" }
          GpuProgramIndex 120
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
          GpuProgramIndex 121
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 122
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_DEPTH" }
          GpuProgramIndex 123
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 124
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 125
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" }
          GpuProgramIndex 126
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" "SHADOWS_SCREEN" }
          GpuProgramIndex 127
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 128
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" "SHADOWS_DEPTH" }
          GpuProgramIndex 129
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 130
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 131
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" }
          GpuProgramIndex 132
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" "SHADOWS_SCREEN" }
          GpuProgramIndex 133
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 134
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" "SHADOWS_DEPTH" }
          GpuProgramIndex 135
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 136
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 137
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" }
          GpuProgramIndex 138
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" "SHADOWS_SCREEN" }
          GpuProgramIndex 139
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 140
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" "SHADOWS_DEPTH" }
          GpuProgramIndex 141
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 142
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 143
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " {
          Keywords { "POINT" }
          GpuProgramIndex 52
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "SHADOWS_CUBE" }
          GpuProgramIndex 53
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 54
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_LINEAR" }
          GpuProgramIndex 55
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_LINEAR" "SHADOWS_CUBE" }
          GpuProgramIndex 56
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_LINEAR" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 57
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP" }
          GpuProgramIndex 58
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP" "SHADOWS_CUBE" }
          GpuProgramIndex 59
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 60
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP2" }
          GpuProgramIndex 61
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP2" "SHADOWS_CUBE" }
          GpuProgramIndex 62
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT" "FOG_EXP2" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 63
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" }
          GpuProgramIndex 64
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 65
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "SHADOWS_DEPTH" }
          GpuProgramIndex 66
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 67
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 68
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" }
          GpuProgramIndex 69
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 70
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" }
          GpuProgramIndex 71
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 72
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 73
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" }
          GpuProgramIndex 74
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 75
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" "SHADOWS_DEPTH" }
          GpuProgramIndex 76
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 77
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 78
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" }
          GpuProgramIndex 79
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 80
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" "SHADOWS_DEPTH" }
          GpuProgramIndex 81
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 82
        }
        SubProgram "gles3 glcore " {
          Keywords { "SPOT" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 83
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" }
          GpuProgramIndex 84
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
          GpuProgramIndex 85
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 86
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" }
          GpuProgramIndex 87
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 88
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 89
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" }
          GpuProgramIndex 90
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_SCREEN" }
          GpuProgramIndex 91
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 92
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" }
          GpuProgramIndex 93
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 94
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 95
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" }
          GpuProgramIndex 96
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_SCREEN" }
          GpuProgramIndex 97
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 98
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" }
          GpuProgramIndex 99
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 100
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 101
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" }
          GpuProgramIndex 102
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_SCREEN" }
          GpuProgramIndex 103
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 104
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" }
          GpuProgramIndex 105
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 106
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 107
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" }
          GpuProgramIndex 108
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "SHADOWS_CUBE" }
          GpuProgramIndex 109
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 110
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_LINEAR" }
          GpuProgramIndex 111
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_LINEAR" "SHADOWS_CUBE" }
          GpuProgramIndex 112
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_LINEAR" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 113
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP" }
          GpuProgramIndex 114
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP" "SHADOWS_CUBE" }
          GpuProgramIndex 115
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 116
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP2" }
          GpuProgramIndex 117
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP2" "SHADOWS_CUBE" }
          GpuProgramIndex 118
        }
        SubProgram "gles3 glcore " {
          Keywords { "POINT_COOKIE" "FOG_EXP2" "SHADOWS_CUBE" "SHADOWS_SOFT" }
          GpuProgramIndex 119
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" }
          GpuProgramIndex 120
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
          GpuProgramIndex 121
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 122
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_DEPTH" }
          GpuProgramIndex 123
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 124
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 125
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" }
          GpuProgramIndex 126
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" "SHADOWS_SCREEN" }
          GpuProgramIndex 127
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 128
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" "SHADOWS_DEPTH" }
          GpuProgramIndex 129
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 130
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 131
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" }
          GpuProgramIndex 132
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" "SHADOWS_SCREEN" }
          GpuProgramIndex 133
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 134
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" "SHADOWS_DEPTH" }
          GpuProgramIndex 135
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 136
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 137
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" }
          GpuProgramIndex 138
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" "SHADOWS_SCREEN" }
          GpuProgramIndex 139
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
          GpuProgramIndex 140
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" "SHADOWS_DEPTH" }
          GpuProgramIndex 141
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
          GpuProgramIndex 142
        }
        SubProgram "gles3 glcore " {
          Keywords { "DIRECTIONAL_COOKIE" "FOG_EXP2" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
          GpuProgramIndex 143
        }
      }
    }
    Pass {
      Name "VERTEX"
      Tags { "LightMode" = "Vertex" }
      Program "vp" {
        SubProgram "gles3 glcore " { GpuProgramIndex 144 }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_LINEAR" }
          GpuProgramIndex 145
        }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_EXP" }
          GpuProgramIndex 146
        }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_EXP2" }
          GpuProgramIndex 147
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " { GpuProgramIndex 144 }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_LINEAR" }
          GpuProgramIndex 145
        }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_EXP" }
          GpuProgramIndex 146
        }
        SubProgram "gles3 glcore " {
          Keywords { "FOG_EXP2" }
          GpuProgramIndex 147
        }
      }
    }
    Pass {
      Name "ShadowCaster"
      Tags { "LightMode" = "ShadowCaster" }
      ZWrite On ZTest LEqual
      Program "vp" {
        SubProgram "gles3 glcore " { GpuProgramIndex 148 }
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_CUBE" }
          GpuProgramIndex 149
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " { GpuProgramIndex 148 }
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_CUBE" }
          GpuProgramIndex 149
        }
      }
    }
    Pass {
      Name "META"
      Tags { "LightMode" = "Meta" }
      Cull Off
      Program "vp" { SubProgram "gles3 glcore " { GpuProgramIndex 150 } }
      Program "fp" { SubProgram "gles3 glcore " { GpuProgramIndex 150 } }
    }
  }
  Fallback Off
}
