// Placeholder until the emoji tables are generated.
