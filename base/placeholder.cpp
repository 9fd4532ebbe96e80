// Placeholder so the library builds before its first class lands.
