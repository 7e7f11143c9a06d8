// Process entry (placeholder until start-up lands).
int main() { return 0; }
