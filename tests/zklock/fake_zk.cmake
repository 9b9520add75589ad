# The ZK encoder's fake driver, in full and without ClearCard; the test program loads them by path.
add_library(fake_zk SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_zk.cpp)
add_library(fake_zk_partial SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_zk.cpp)
target_compile_definitions(fake_zk_partial PRIVATE FAKE_ZK_WITHOUT_CLEAR)
if(TARGET zklock_test)
  add_dependencies(zklock_test fake_zk fake_zk_partial)
  target_compile_definitions(zklock_test PRIVATE FAKE_ZK_PATH="$<TARGET_FILE:fake_zk>"
                                                 FAKE_ZK_PARTIAL_PATH="$<TARGET_FILE:fake_zk_partial>")
endif()
