# Checks every GLSL section of a built-in shader program with the reference compiler: the
# vertex section with VERTEX defined, the fragment section with FRAGMENT defined.
# Usage: cmake -DVALIDATOR=<glslangValidator> -DSOURCE=<file.glsl> -P CheckGlsl.cmake
foreach(stage vert frag)
  if(stage STREQUAL vert)
    set(define VERTEX)
  else()
    set(define FRAGMENT)
  endif()
  execute_process(COMMAND ${VALIDATOR} -l -S ${stage} -D${define} ${SOURCE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SOURCE} (${define}):\n${output}")
  endif()
endforeach()
