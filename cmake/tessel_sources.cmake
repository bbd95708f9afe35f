# Which sources of src/ go where, for the desktop build (src/CMakeLists.txt)
# and the web build (web/CMakeLists.txt) alike.
#
#   format modules   the file formats and what they need; the tools link
#                    them alone
#   desktop hosts    the window host with its music player, the reader's
#                    main and command line and the headless host: each
#                    desktop executable links one host
#   GL renderer      the text-mode renderer on OpenGL 2.0 or OpenGL ES 2.0,
#                    shared by the window host and the web host
#   program          every other module of src/, so that a new screen needs
#                    no change here
set(TESSEL_FORMAT_MODULES
  base bitmap fletcher16 graphics ibm_font iff immutable imstring memory
  menu_config tbm termviz tracker_module unpacker)
set(TESSEL_DESKTOP_HOST_SOURCES main.cpp reader_cli.cpp tessel_sdl_gl.cpp
  music_player.cpp headless_host.cpp)
set(TESSEL_GL_RENDERER_SOURCES gl_renderer.cpp)

# Sets TESSEL_FORMAT_SOURCES, TESSEL_PROGRAM_SOURCES and
# TESSEL_GL_RENDERER_PATHS to absolute paths below src_dir.
function(tessel_collect_sources src_dir)
  set(format "")
  foreach(module IN LISTS TESSEL_FORMAT_MODULES)
    list(APPEND format "${src_dir}/${module}.cpp")
  endforeach()
  set(renderer "")
  foreach(source IN LISTS TESSEL_GL_RENDERER_SOURCES)
    list(APPEND renderer "${src_dir}/${source}")
  endforeach()
  file(GLOB program CONFIGURE_DEPENDS "${src_dir}/*.cpp")
  list(REMOVE_ITEM program ${format} ${renderer})
  foreach(source IN LISTS TESSEL_DESKTOP_HOST_SOURCES)
    list(REMOVE_ITEM program "${src_dir}/${source}")
  endforeach()
  set(TESSEL_FORMAT_SOURCES "${format}" PARENT_SCOPE)
  set(TESSEL_PROGRAM_SOURCES "${program}" PARENT_SCOPE)
  set(TESSEL_GL_RENDERER_PATHS "${renderer}" PARENT_SCOPE)
endfunction()
