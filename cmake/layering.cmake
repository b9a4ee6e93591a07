# Checks that the layers hold: each case compiles one #include with the include folders of a
# library and expects it to compile, or to fail because the header cannot be reached. The cases
# that compile show that the folders the check uses are the library's own.

# quarlix_layering_case(NAME TARGET HEADER [FAILS_WITH REGEX | MISSING PATH])
# MISSING PATH: the case must fail because the compiler cannot find PATH, in the words of the
# compiler at hand (GCC: "PATH: No such file or directory", clang: "'PATH' file not found").
function(quarlix_layering_case name target header)
  cmake_parse_arguments(CASE "" "FAILS_WITH;MISSING" "" ${ARGN})
  add_test(NAME layering.${name}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
            "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>"
            "-DLAYERING_HEADER=${header}" ${CMAKE_CURRENT_LIST_DIR}/layering_probe.cpp
    COMMAND_EXPAND_LISTS)
  if(CASE_MISSING)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      set(CASE_FAILS_WITH "'${CASE_MISSING}' file not found")
    else()
      set(CASE_FAILS_WITH "${CASE_MISSING}: No such file or directory")
    endif()
  endif()
  if(CASE_FAILS_WITH)
    # The compiler's message must say why; any other failure (or none) fails the case.
    set_tests_properties(layering.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${CASE_FAILS_WITH}")
  endif()
endfunction()

set(BLOCKED "is a host library header")

# What the include folders cannot enforce: no relative includes, the settings read in one place.
foreach(rule relative_includes settings)
  add_test(NAME layering.sources_${rule}
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DRULE=${rule} -P ${CMAKE_CURRENT_LIST_DIR}/check_sources.cmake)
endforeach()

# The program: the service headers, nothing below them, no host header.
quarlix_layering_case(program_includes_services quarlix_program "\"graphics/graphics.h\"")
quarlix_layering_case(program_includes_mouse_driver quarlix_program "\"mousedrv/mouse_driver.h\"")
quarlix_layering_case(program_no_machine quarlix_program "\"machine/machine.h\""
                      MISSING machine/machine.h)
quarlix_layering_case(program_no_rasteriser quarlix_program "\"raster/raster.h\""
                      MISSING raster/raster.h)
quarlix_layering_case(program_no_backend quarlix_program "\"host/window/sdl_host.h\""
                      MISSING host/window/sdl_host.h)
quarlix_layering_case(program_no_sdl quarlix_program "<SDL.h>" MISSING SDL.h)
quarlix_layering_case(program_no_sdl2 quarlix_program "<SDL2/SDL.h>" FAILS_WITH "${BLOCKED}")
quarlix_layering_case(program_no_png quarlix_program "<png.h>" FAILS_WITH "${BLOCKED}")
quarlix_layering_case(program_no_xlib quarlix_program "<X11/Xlib.h>" FAILS_WITH "${BLOCKED}")
quarlix_layering_case(program_no_zlib quarlix_program "<zlib.h>" FAILS_WITH "${BLOCKED}")
quarlix_layering_case(program_no_zstd quarlix_program "<zstd.h>" FAILS_WITH "${BLOCKED}")
quarlix_layering_case(main_no_backend quarlix "\"host/headless/headless_host.h\""
                      MISSING host/headless/headless_host.h)
quarlix_layering_case(main_no_sdl2 quarlix "<SDL2/SDL_video.h>" FAILS_WITH "${BLOCKED}")
quarlix_layering_case(main_no_xlib quarlix "<X11/Xlib.h>" FAILS_WITH "${BLOCKED}")

# The BIOS sits below the mouse driver; the rasteriser knows only the frame.
quarlix_layering_case(bios_includes_machine quarlix_bios "\"machine/machine.h\"")
quarlix_layering_case(bios_no_mouse_driver quarlix_bios "\"mousedrv/driver.h\""
                      MISSING mousedrv/driver.h)
quarlix_layering_case(raster_includes_frame quarlix_raster "\"frame/frame.h\"")
quarlix_layering_case(raster_no_machine quarlix_raster "\"machine/machine.h\""
                      MISSING machine/machine.h)

# The services beside each other: the DOS services, the graphics library and the mouse driver
# know the machine (and the graphics library the rasteriser), not one another, and no service
# knows a host backend.
quarlix_layering_case(dos_includes_machine quarlix_dos "\"machine/settings.h\"")
quarlix_layering_case(dos_no_graphics quarlix_dos "\"graphics/graphics.h\"" MISSING graphics/graphics.h)
quarlix_layering_case(dos_no_mouse_driver quarlix_dos "\"mousedrv/driver.h\"" MISSING mousedrv/driver.h)
quarlix_layering_case(dos_no_host quarlix_dos "\"host/headless/headless_host.h\""
                      MISSING host/headless/headless_host.h)
quarlix_layering_case(graphics_includes_raster quarlix_graphics "\"raster/raster.h\"")
quarlix_layering_case(graphics_no_dos quarlix_graphics "\"dos/dos.h\"" MISSING dos/dos.h)
quarlix_layering_case(graphics_no_mouse_driver quarlix_graphics "\"mousedrv/driver.h\"" MISSING mousedrv/driver.h)
quarlix_layering_case(graphics_no_host quarlix_graphics "\"host/window/sdl_host.h\"" MISSING host/window/sdl_host.h)
quarlix_layering_case(mousedrv_includes_bios quarlix_mousedrv "\"bios/interrupts.h\"")
quarlix_layering_case(mousedrv_no_dos quarlix_mousedrv "\"dos/dos.h\"" MISSING dos/dos.h)
quarlix_layering_case(mousedrv_no_graphics quarlix_mousedrv "\"graphics/graphics.h\"" MISSING graphics/graphics.h)
quarlix_layering_case(mousedrv_no_host quarlix_mousedrv "\"host/window/sdl_host.h\"" MISSING host/window/sdl_host.h)
quarlix_layering_case(host_includes_machine quarlix_host "\"machine/machine.h\"")
