namespace win32_test {
int run_hand_over_child(int, wchar_t**) { return 1; }
}
