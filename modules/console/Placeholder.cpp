// Replaced by the console repository.
