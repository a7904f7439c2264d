# The fuzz targets: each is <name>.cpp here, with its seed corpus in the folder <name>/.
set(QUOR_FUZZ_TARGETS
  fuzz_filter
  fuzz_plist
  fuzz_job_readers
  fuzz_soap_replies
  fuzz_config_files
  fuzz_service_answers
  fuzz_print_dialog
  fuzz_local_texts
  fuzz_filter_tables)
