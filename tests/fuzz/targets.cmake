# The fuzz targets: each is <name>.cpp here, with its seed corpus in the folder <name>/.
set(QUOR_FUZZ_TARGETS
  fuzz_filter
  fuzz_plist
  fuzz_job_readers
  fuzz_soap_replies
  fuzz_config_files)
