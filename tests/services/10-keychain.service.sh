# Sourced by with-services: a private D-Bus session bus with gnome-keyring's
# Secret Service, its login keyring created and unlocked with a throw-away
# password, so QtKeychain works without touching the user's own keyring.
keychain_dir="$SERVICES_DIR/keychain"
mkdir -p "$keychain_dir"
chmod 700 "$keychain_dir"

dbus-daemon --session --nofork --nopidfile --address="unix:path=$keychain_dir/bus" \
  >"$keychain_dir/dbus.log" 2>&1 &
dbus_pid=$!
on_exit "kill $dbus_pid"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$keychain_dir/bus"
for _ in $(seq 100); do [ -S "$keychain_dir/bus" ] && break; sleep 0.05; done

keyring_password=$(head -c 18 /dev/urandom | base64)
printf '%s' "$keyring_password" |
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$keychain_dir/keyring.log" 2>&1 &
keyring_pid=$!
unset keyring_password
on_exit "kill $keyring_pid"

keychain_ready=no
for _ in $(seq 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
    keychain_ready=yes
    break
  fi
  sleep 0.05
done
[ "$keychain_ready" = yes ] || echo "with-services: the private keyring did not start (see $keychain_dir/keyring.log)" >&2
unset keychain_ready keychain_dir
