# The Temic lock library's stand-in, and a build of it that lacks ReadMessage.
add_library(fake_temic SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_temic.cpp)
add_library(fake_temic_noread SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_temic.cpp)
target_compile_definitions(fake_temic_noread PRIVATE FAKE_TEMIC_NO_READ)
if(TARGET locks_test)
  add_dependencies(locks_test fake_temic fake_temic_noread)
  target_compile_definitions(locks_test PRIVATE FAKE_TEMIC_PATH="$<TARGET_FILE:fake_temic>"
                                                FAKE_TEMIC_NOREAD_PATH="$<TARGET_FILE:fake_temic_noread>")
endif()
