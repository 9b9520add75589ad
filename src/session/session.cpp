// Session engine: the per-session main module and its business operations.
