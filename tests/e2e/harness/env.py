"""The test machine inside one network and mount namespace: loopback and a veth pair, the
test hosts in /etc/hosts, a test certificate authority in the system bundle, and an X display
with a window manager and a session bus."""
import os
import select
import shutil
import signal
import subprocess
import sys
import time

# Every host name a test may visit; all of them resolve to 127.0.0.1.
TEST_HOSTS = [
    "zintu.gg", "www.zintu.gg", "sub.zintu.gg", "challenges.edgeshield.net",
    "umbra.localhost", "other.test", "www.other.test",
]
CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
REQUIRED_TOOLS = ["unshare", "ip", "mount", "openssl", "Xvfb", "openbox", "xdotool", "xwininfo",
                  "xprop", "import", "convert", "tesseract", "dbus-daemon"]
SCREEN = (1920, 1200)


class SetupError(Exception):
    pass


def missing_prerequisites():
    """Why the harness cannot run on this machine, or [] when it can."""
    problems = []
    if os.geteuid() != 0:
        problems.append("the end-to-end tests must run as root (they create network and mount "
                        "namespaces and bind-mount /etc/hosts)")
    for tool in REQUIRED_TOOLS:
        if shutil.which(tool) is None:
            problems.append(f"'{tool}' is not installed (scripts/deps installs it)")
    if not os.path.exists(CA_BUNDLE):
        problems.append(f"{CA_BUNDLE} is missing (package ca-certificates)")
    return problems


def reexec_in_namespace(argv):
    """Runs argv again inside fresh network, mount and PID namespaces. When the first process of
    the PID namespace ends, the kernel ends every process started in it, so nothing a test
    starts can outlive the run, also after a crash or a timeout."""
    cmd = ["unshare", "--net", "--mount", "--pid", "--fork", "--kill-child", "--mount-proc",
           sys.executable] + argv
    env = dict(os.environ, ZINTU_E2E_INSIDE="1")
    os.execvpe(cmd[0], cmd, env)


def enter_namespace(script, client, heading):
    """Runs `script` again with this process's arguments inside fresh namespaces (see
    reexec_in_namespace; this does not return), unless this machine cannot host the client
    `client`: then prints `heading` and the reasons to stderr and returns 2. Already inside
    the namespaces, returns None."""
    if inside_namespace():
        return None
    problems = missing_prerequisites()
    if not os.access(client, os.X_OK):
        problems.append(f"the client {client} is not an executable file")
    if problems:
        print(heading, file=sys.stderr)
        for p in problems:
            print(f"  - {p}", file=sys.stderr)
        return 2
    reexec_in_namespace([os.path.abspath(script)] + sys.argv[1:])


def inside_namespace():
    return os.environ.get("ZINTU_E2E_INSIDE") == "1" and os.getpid() == 1


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=60, **kw)
    if r.returncode != 0:
        raise SetupError(f"{' '.join(cmd)} failed ({r.returncode}): {r.stderr.strip()}")
    return r.stdout


def setup_network(workdir):
    run(["mount", "--make-rprivate", "/"])
    run(["ip", "link", "set", "lo", "up"])
    # One end of a veth pair carries an address only so that name lookups (AI_ADDRCONFIG)
    # return IPv4 answers; nothing is sent to it.
    run(["ip", "link", "add", "zt0", "type", "veth", "peer", "name", "zt1"])
    run(["ip", "addr", "add", "192.0.2.1/32", "dev", "zt0"])
    run(["ip", "link", "set", "zt0", "up"])
    run(["ip", "link", "set", "zt1", "up"])
    hosts = os.path.join(workdir, "hosts")
    with open(hosts, "w") as f:
        f.write("127.0.0.1 localhost\n")
        for h in TEST_HOSTS:
            f.write(f"127.0.0.1 {h}\n")
    run(["mount", "--bind", hosts, "/etc/hosts"])


def make_certificates(workdir):
    """A certificate authority made for this run, trusted through the system bundle, and a
    server certificate for every test host. Returns (certificate, key) of the server."""
    d = os.path.join(workdir, "tls")
    os.makedirs(d)
    ca_key, ca_crt = os.path.join(d, "ca.key"), os.path.join(d, "ca.crt")
    key, csr, crt = os.path.join(d, "site.key"), os.path.join(d, "site.csr"), os.path.join(d, "site.crt")
    ext = os.path.join(d, "site.ext")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run(["openssl", "req", "-x509", *ec, "-keyout", ca_key, "-out", ca_crt, "-days", "2",
         "-subj", "/CN=Zintu end-to-end test CA", "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    run(["openssl", "req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=zintu.gg"])
    with open(ext, "w") as f:
        sans = ",".join([f"DNS:{h}" for h in TEST_HOSTS] + ["IP:127.0.0.1"])
        f.write(f"subjectAltName={sans}\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
    run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key,
         "-CAcreateserial", "-out", crt, "-days", "2", "-extfile", ext])
    bundle = os.path.join(d, "ca-certificates.crt")
    with open(bundle, "w") as out, open(CA_BUNDLE) as system, open(ca_crt) as ours:
        out.write(system.read())
        out.write("\n")
        out.write(ours.read())
    run(["mount", "--bind", bundle, CA_BUNDLE])
    return crt, key


class Processes:
    """Every background process of the run; ended in reverse order, also on failure."""

    def __init__(self):
        self._procs = []

    def start(self, cmd, log=None, **kw):
        out = open(log, "ab") if log else subprocess.DEVNULL
        p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                             start_new_session=True, **kw)
        if log:
            out.close()
        self._procs.append(p)
        return p

    def adopt(self, p):
        """Takes p, started elsewhere in a process group of its own, among the processes."""
        self._procs.append(p)
        return p

    def stop(self, p, grace=3.0):
        """Ends p and everything in its process group."""
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            pass
        if p in self._procs:
            self._procs.remove(p)

    def stop_all(self):
        for p in reversed(list(self._procs)):
            self.stop(p, grace=1.0)


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Polls predicate until it returns a true value (returned) or timeout seconds pass
    (returns None)."""
    deadline = time.monotonic() + timeout
    while True:
        v = predicate()
        if v:
            return v
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def start_xvfb(screen, log, private_sockets=False, own_group=False):
    """Xvfb on a free display number, with its output in the file `log`. Returns the process and
    the display (":N"). With `private_sockets`, the display's socket file lives in a folder of
    this mount namespace alone, so that no other X server on the machine (and no clean-up of
    one) can touch it; with `own_group`, Xvfb leads a process group of its own, so that it can
    be ended with everything it started."""
    if private_sockets:
        os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
        run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp/.X11-unix"])
    r, w = os.pipe()
    with open(log, "ab") as out:
        process = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{screen[0]}x{screen[1]}x24",
                                    "-nolisten", "tcp", "-br", "-noreset"], pass_fds=(w,),
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                   start_new_session=own_group)
    os.close(w)
    number = b""
    deadline = time.monotonic() + 20
    try:
        # Xvfb writes the number once it listens; a wait for it ends when Xvfb ends, too.
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if not select.select([r], [], [], max(0.0, deadline - time.monotonic()))[0]:
                break
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
    finally:
        os.close(r)
    if not number.strip():
        process.kill()
        process.wait()
        raise SetupError(f"Xvfb did not start; see {log}")
    return process, ":" + number.decode().strip()


def start_display(procs, workdir):
    """Xvfb on a free display number (its socket folder private to this namespace), openbox and
    a session bus. Returns the environment entries a client on that display needs."""
    xvfb, display = start_xvfb(SCREEN, os.path.join(workdir, "xvfb.log"), private_sockets=True,
                               own_group=True)
    procs.adopt(xvfb)
    env = {"DISPLAY": display}
    # A session bus that starts no services of its own (no portals, no accessibility bus):
    # nothing on it but what the client and its engine put there.
    bus = os.path.join(workdir, "bus")
    config = os.path.join(workdir, "bus.conf")
    with open(config, "w") as f:
        f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
                ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                f"<busconfig><type>session</type><listen>unix:path={bus}</listen>"
                '<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*"/>'
                '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
    procs.start(["dbus-daemon", f"--config-file={config}", "--nofork"],
                log=os.path.join(workdir, "dbus.log"))
    env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
    procs.start(["openbox", "--sm-disable"], log=os.path.join(workdir, "openbox.log"),
                env=dict(os.environ, **env))

    def wm_ready():
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=dict(os.environ, **env),
                             capture_output=True, text=True, timeout=10).stdout
        return "window id" in out and os.path.exists(bus)
    if not wait_until(wm_ready, 20, 0.1):
        raise SetupError("openbox or the session bus did not come up on the test display")
    return env
