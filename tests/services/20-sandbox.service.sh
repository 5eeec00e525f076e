# Sourced by with-services: the sandbox shop on 127.0.0.1 with a fresh CA.
# Exports TAVREL_SERVICE_ORIGIN and TAVREL_CA_CERTIFICATES for the application
# under test, and TAVREL_SANDBOX_ORIGIN / TAVREL_SANDBOX_CONTROL_KEY for the
# tests that drive the sandbox's control interface.

# The build folder: --test-dir of the wrapped ctest command, else
# TAVREL_BUILD_DIR, else the current folder when ctest runs inside it.
sandbox_build_dir=""
sandbox_previous=""
for sandbox_arg in "$@"; do
  case "$sandbox_arg" in
    --test-dir=*) sandbox_build_dir=${sandbox_arg#--test-dir=} ;;
  esac
  [ "$sandbox_previous" = "--test-dir" ] && sandbox_build_dir=$sandbox_arg
  sandbox_previous=$sandbox_arg
done
[ -n "$sandbox_build_dir" ] || sandbox_build_dir=${TAVREL_BUILD_DIR:-.}
sandbox_bin="$sandbox_build_dir/tools/sandbox/tavrel-sandbox"

if [ -x "$sandbox_bin" ]; then
  sandbox_state="$SERVICES_DIR/sandbox"
  # The sandbox is a tool, not the code under test: its own leaks are not reported.
  ASAN_OPTIONS=detect_leaks=0 "$sandbox_bin" --state-dir "$sandbox_state" --env-file "$SERVICES_DIR/sandbox.env" \
    >"$SERVICES_DIR/sandbox.log" 2>&1 &
  sandbox_pid=$!
  on_exit "kill $sandbox_pid"
  for _ in $(seq 600); do
    [ -f "$SERVICES_DIR/sandbox.env" ] && break
    kill -0 "$sandbox_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -f "$SERVICES_DIR/sandbox.env" ]; then
    # shellcheck source=/dev/null
    . "$SERVICES_DIR/sandbox.env"
    export TAVREL_SANDBOX_ORIGIN TAVREL_SANDBOX_CA TAVREL_SANDBOX_CONTROL_KEY
    export TAVREL_SERVICE_ORIGIN="$TAVREL_SANDBOX_ORIGIN" TAVREL_CA_CERTIFICATES="$TAVREL_SANDBOX_CA"
  else
    echo "with-services: the sandbox shop did not start:" >&2
    cat "$SERVICES_DIR/sandbox.log" >&2 || true
  fi
else
  echo "with-services: no sandbox shop at $sandbox_bin; tests that need it will fail" >&2
fi
unset sandbox_build_dir sandbox_previous sandbox_arg sandbox_bin sandbox_state
