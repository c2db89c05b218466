// Screen-space shadow collection: a directional light's shadow map (its cascades) resolved
// against the camera's depth texture into a screen-sized mask, 1 lit and 1 - strength in full
// shadow. Pass 0 takes one sample; the pass tagged "ShadowmapFilter" = "PCF_5x5" filters 5 x 5
// texels of the map (soft shadows).
Shader "Hidden/Internal-PrePassCollectShadows" {
  SubShader {
    Pass {
      ZTest Always Cull Off ZWrite Off
      Program "vp" {
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_NATIVE" }
          GpuProgramIndex 0
        }
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" }
          GpuProgramIndex 1
        }
        SubProgram "gles3 glcore " {
          GpuProgramIndex 2
        }
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_SPLIT_SPHERES" }
          GpuProgramIndex 3
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_NATIVE" }
          GpuProgramIndex 0
        }
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" }
          GpuProgramIndex 1
        }
        SubProgram "gles3 glcore " {
          GpuProgramIndex 2
        }
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_SPLIT_SPHERES" }
          GpuProgramIndex 3
        }
      }
    }
    Pass {
      Tags { "ShadowmapFilter" = "PCF_5x5" }
      ZTest Always Cull Off ZWrite Off
      Program "vp" {
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_NATIVE" }
          GpuProgramIndex 4
        }
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" }
          GpuProgramIndex 5
        }
        SubProgram "gles3 glcore " {
          GpuProgramIndex 6
        }
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_SPLIT_SPHERES" }
          GpuProgramIndex 7
        }
      }
      Program "fp" {
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_NATIVE" }
          GpuProgramIndex 4
        }
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" }
          GpuProgramIndex 5
        }
        SubProgram "gles3 glcore " {
          GpuProgramIndex 6
        }
        SubProgram "gles3 glcore " {
          Keywords { "SHADOWS_SPLIT_SPHERES" }
          GpuProgramIndex 7
        }
      }
    }
  }
  Fallback Off
}
