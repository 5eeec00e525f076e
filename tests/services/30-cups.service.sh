# Sourced by with-services: the private CUPS server that the printing tests
# submit to (tests/support/cups/private-cups-server describes its queues).
# Exports CUPS_SERVER and the TAVREL_CUPS_* variables the tests read.
if "$HERE/../support/cups/private-cups-server" "$SERVICES_DIR/cups.env"; then
  # shellcheck source=/dev/null
  . "$SERVICES_DIR/cups.env"
  export CUPS_SERVER TAVREL_CUPS_OUT TAVREL_CUPS_SPOOL TAVREL_CUPS_PID TAVREL_CUPS_BASE TAVREL_CUPS_FILTER_QUEUE
  on_exit "kill $TAVREL_CUPS_PID; sleep 0.2; rm -rf '$TAVREL_CUPS_BASE'"
else
  echo "with-services: the private CUPS server did not start; printing tests will fail" >&2
fi
