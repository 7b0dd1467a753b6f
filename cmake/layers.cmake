# The layers' include roots: each library sees only the headers of the folders
# it may use, so an include that goes upward (quoted or in angle brackets) does
# not compile. A library's root is a folder of the build tree holding links to
# the headers of just those folders; a folder's subfolders are not linked, so
# the seam's root does not show the machines' platform folders below it.
#
#   pinsmith_layer(<target> <folder>...)
#
# The root is the library's public include folder: a layer above sees it too,
# which is right, as the layers below are all the layer above may use.
function(pinsmith_layer target)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})
  foreach(folder IN LISTS ARGN)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(header IN LISTS headers)
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${name} COPY_ON_ERROR SYMBOLIC)
    endforeach()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
