# The TESA card forms pick their rooms with the room board's unit picker.
target_link_libraries(locks_test PRIVATE vw_board)
