// Provider record and registry (filled in with the interface table).
