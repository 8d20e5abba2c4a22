"""Fake Microsoft account services of the test world: the identity platform's device-code and token
endpoints, Xbox Live user authentication, XSTS authorization, the game-services login and profile.

server.py hands every request on one of the paths below to `Accounts.answer`. Each step checks the
token that the step before issued, so a wrong or made-up token is refused. Tokens are three
base64url parts (header, JSON payload, signature by a fixed test key): deterministic, checked without
any state (they stay valid across a reset or a new server) and the game token's payload holds
"xuid" as the real one does. Device codes keep a poll counter, cleared by /_ctl/reset.

A test picks a scenario with a fault rule holding the key "account", e.g. {"account": "declined"},
optionally with "times"; such a rule only matches the path its scenario belongs to. Scenarios:

  devicecode  "wait N"       codes issued from now on answer authorization_pending to N polls (default 1)
              "interval N"   the interval the reply asks for (default 0)
  token       "pending", "declined", "expired", "slow_down", "revoked" (invalid_grant),
              "oauth CODE"   this token request answers 400 with that OAuth error
  xsts        "xsts XERR [MESSAGE]"  401 with {"Identity", "XErr", "Message", "Redirect"}
              "claims"       200 whose user hash differs from the user authentication's
  profile     "no profile"   404 (the account does not own the game)
              "outdated"     401 (the token is no longer accepted)
              "rename NAME"  the profile carries another player name

A rule with "status", "body" or "body_b64" replaces the service's answer as for any file.

Refusals: the identity platform answers 400 with an OAuth error reply, Xbox Live and XSTS 400 with no
body, the game services 401 for a token they did not issue and 400 for a malformed login; a wrong
method is 405. SiteName and the two relying parties are checked for their shape only: their exact
values are the launcher's settings, which its own tests read from the request log.
"""
import base64
import hashlib
import hmac
import json
import re
import threading
import urllib.parse

LOGIN = "/msa-login"          # QLS_MSA_LOGIN_URL of worldgen/build.py's endpoint_env
XBL = "/xbl-user"             # QLS_XBL_USER_URL
XSTS = "/xsts"                # QLS_XSTS_URL
GAME = "/game-services"       # QLS_GAME_SERVICES_URL
PATHS = {
    LOGIN + "/consumers/oauth2/v2.0/devicecode": "devicecode",
    LOGIN + "/consumers/oauth2/v2.0/token": "token",
    XBL + "/user/authenticate": "xbl",
    XSTS + "/xsts/authorize": "xsts",
    GAME + "/authentication/login_with_xbox": "login",
    GAME + "/minecraft/profile": "profile",
}
SCENARIOS = {
    "wait": "devicecode", "interval": "devicecode",
    "pending": "token", "declined": "token", "expired": "token", "slow_down": "token", "revoked": "token",
    "oauth": "token", "xsts": "xsts", "claims": "xsts", "no profile": "profile", "outdated": "profile",
    "rename": "profile",
}

# The one player of the world.
PLAYER_NAME = "QlsPlayer"
PLAYER_UUID = "5f0c3a9e2b7d4e1f8a6c9d0b1e2f3a4b"
XUID = "2535428630152781"
USER_HASH = "11817468393104571002"
GAME_USER = "c1d2e3f4-a5b6-4c7d-8e9f-0a1b2c3d4e5f"  # the login reply's "username", not the player name

DEVICE_SCOPE = "XboxLive.signin offline_access"
TOKEN_SCOPE = "XboxLive.signin"
DEVICE_GRANT = "urn:ietf:params:oauth:grant-type:device_code"
DEFAULT_WAIT = 1
DEFAULT_INTERVAL = 0
ISSUED = "2027-01-01T00:00:00.0000000Z"
EXPIRES = "2027-01-15T00:00:00.0000000Z"
KEY = b"quillstone test world, not a secret"

OAUTH_ERRORS = {
    "authorization_pending": (70016, "OAuth 2.0 device flow error. Authorization is pending. Continue polling."),
    "authorization_declined": (70000, "The user declined the authorization request."),
    "expired_token": (70020, "The provided value for the input parameter 'device_code' is not valid. "
                             "This device code has expired."),
    "slow_down": (70019, "Polling too fast. Slow down."),
    "invalid_grant": (70000, "The provided grant is invalid or has been revoked."),
}
XERR_MESSAGES = {
    2148916233: "The account does not have an Xbox account.",
    2148916235: "Xbox Live is not available in the account's country.",
    2148916236: "The account needs adult verification.",
    2148916237: "The account needs adult verification.",
    2148916238: "The account belongs to a child and must be added to a family.",
}
JSON = "application/json; charset=utf-8"


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def unb64url(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def signature(head, body):
    return b64url(hmac.new(KEY, f"{head}.{body}".encode(), hashlib.sha256).digest()[:16])


def make_token(kind, payload):
    head = b64url(json.dumps({"alg": "HS256", "kid": kind}, separators=(",", ":")).encode())
    body = b64url(json.dumps(payload, separators=(",", ":"), sort_keys=True).encode())
    return f"{head}.{body}.{signature(head, body)}"


def read_token(kind, token):
    """The payload of a token this world issued as `kind`, or None."""
    if not isinstance(token, str):
        return None
    parts = token.split(".")
    if len(parts) != 3:
        return None
    if not hmac.compare_digest(signature(parts[0], parts[1]), parts[2]):
        return None
    try:
        if json.loads(unb64url(parts[0])).get("kid") != kind:
            return None
        return json.loads(unb64url(parts[1]))
    except ValueError:
        return None


def applies(scenario, path):
    """Whether a rule with this "account" scenario matches a request for `path`: only on its own
    endpoint; an unknown scenario matches every account path, which then answers 500 naming it."""
    endpoint = PATHS.get(path)
    if endpoint is None:
        return False
    wanted = SCENARIOS.get(scenario_name(scenario)[0])
    return wanted is None or wanted == endpoint


def scenario_name(scenario):
    text = str(scenario).strip()
    if text == "no profile":
        return text, ""
    name, _, arg = text.partition(" ")
    return name, arg.strip()


def media_type(headers):
    return (headers.get("Content-Type") or "").split(";")[0].strip().lower()


class Refused(Exception):
    """A request the service turns down: the answer to send."""

    def __init__(self, answer):
        super().__init__()
        self.answer = answer


def reply(status, obj=None, headers=()):
    data = b"" if obj is None else json.dumps(obj, separators=(",", ":")).encode()
    return status, data, list(headers) + ([("Content-Type", JSON)] if obj is not None else [])


class Accounts:
    """State of the fake services: serial numbers and the device codes' poll counters."""

    def __init__(self):
        self.lock = threading.Lock()
        self.serials = {}
        self.codes = {}

    def serial(self, kind):
        with self.lock:
            self.serials[kind] = self.serials.get(kind, 0) + 1
            return self.serials[kind]

    def answer(self, method, path, headers, body, rule_def, base):
        """(status, body, headers) for an account path, or None when the path is not one or a fault
        rule replaces the answer."""
        endpoint = PATHS.get(path)
        if endpoint is None or any(k in rule_def for k in ("status", "body", "body_b64")):
            return None
        scenario = rule_def.get("account")
        name, arg = scenario_name(scenario) if scenario is not None else (None, "")
        if name is not None and name not in SCENARIOS:
            return 500, f"unknown account scenario: {scenario}\n".encode(), [("Content-Type", "text/plain")]
        want = "GET" if endpoint == "profile" else "POST"
        if method != want:
            return 405, b"", [("Allow", want)]
        try:
            return getattr(self, "do_" + endpoint)(headers, body, name, arg, base)
        except Refused as refused:
            return refused.answer
        except ValueError:  # a scenario whose number does not read
            return 500, f"bad account scenario: {scenario}\n".encode(), [("Content-Type", "text/plain")]

    # -- identity platform --------------------------------------------------------

    def oauth_error(self, code, description=None):
        number, text = OAUTH_ERRORS.get(code, (90000, description or "Error: " + code))
        n = self.serial("error")
        trace = "%08x-0000-4000-8000-%012x" % (number, n)
        return reply(400, {
            "error": code,
            "error_description": f"AADSTS{number}: {description or text} Trace ID: {trace} "
                                 f"Correlation ID: {trace} Timestamp: 2027-01-01 00:00:00Z",
            "error_codes": [number],
            "timestamp": "2027-01-01 00:00:00Z",
            "trace_id": trace,
            "correlation_id": trace,
            "error_uri": f"https://login.microsoftonline.com/error?code={number}",
        })

    def form(self, headers, body):
        if media_type(headers) != "application/x-www-form-urlencoded":
            raise Refused(self.oauth_error("invalid_request", "The request body must be a form."))
        try:
            pairs = urllib.parse.parse_qsl(body.decode("ascii"), keep_blank_values=True, strict_parsing=bool(body),
                                           errors="strict")
        except (UnicodeError, ValueError):
            raise Refused(self.oauth_error("invalid_request", "The form does not decode."))
        names = [n for n, _ in pairs]
        if len(set(names)) != len(names):
            raise Refused(self.oauth_error("invalid_request", "A form member occurs twice."))
        form = dict(pairs)
        if not form.get("client_id"):
            raise Refused(self.oauth_error("invalid_request", "The request body must contain 'client_id'."))
        return form

    def do_devicecode(self, headers, body, name, arg, base):
        form = self.form(headers, body)
        if form.get("scope") != DEVICE_SCOPE:
            return self.oauth_error("invalid_scope", f"The scope '{form.get('scope')}' is not the expected one.")
        n = self.serial("device")
        wait = int(arg) if name == "wait" else DEFAULT_WAIT
        interval = int(arg) if name == "interval" else DEFAULT_INTERVAL
        code = make_token("device", {"n": n})
        with self.lock:
            self.codes[code] = {"client": form["client_id"], "wait": wait, "polls": 0, "redeemed": False}
        user_code = "QLS%05d" % n
        uri = base + LOGIN + "/link"
        return reply(200, {
            "user_code": user_code,
            "device_code": code,
            "verification_uri": uri,
            "expires_in": 900,
            "interval": interval,
            "message": f"To sign in, use a web browser to open the page {uri} and enter the code "
                       f"{user_code} to authenticate.",
        })

    def do_token(self, headers, body, name, arg, base):
        form = self.form(headers, body)
        grant = form.get("grant_type")
        if grant == DEVICE_GRANT:
            answer = self.device_grant(form)
        elif grant == "refresh_token":
            answer = self.refresh_grant(form)
        else:
            return self.oauth_error("unsupported_grant_type", f"The grant type '{grant}' is not supported.")
        forced = {"pending": "authorization_pending", "declined": "authorization_declined",
                  "expired": "expired_token", "slow_down": "slow_down", "revoked": "invalid_grant",
                  "oauth": arg}.get(name)
        return self.oauth_error(forced) if forced else answer()

    def device_grant(self, form):
        with self.lock:
            record = self.codes.get(form.get("device_code"))
            refusal = ("The device code is unknown." if record is None
                       else "The device code was issued to another client." if record["client"] != form["client_id"]
                       else "The device code was already redeemed." if record["redeemed"] else None)
            if refusal is None:
                record["polls"] += 1
                pending = record["polls"] <= record["wait"]
        if refusal is not None:
            raise Refused(self.oauth_error("invalid_grant", refusal))
        if pending:
            return lambda: self.oauth_error("authorization_pending")

        def tokens():
            with self.lock:
                record["redeemed"] = True
            return self.tokens(form["client_id"])
        return tokens

    def refresh_grant(self, form):
        payload = read_token("refresh", form.get("refresh_token"))
        if payload is None or payload.get("client") != form["client_id"]:
            raise Refused(self.oauth_error("invalid_grant", "The refresh token is not valid for this client."))
        if "scope" in form and form["scope"] != DEVICE_SCOPE:
            raise Refused(self.oauth_error("invalid_scope", f"The scope '{form['scope']}' is not the expected one."))
        if "client_secret" in form:
            raise Refused(self.oauth_error("invalid_client", "The client is public: no client_secret is taken."))
        return lambda: self.tokens(form["client_id"])

    def tokens(self, client):
        n = self.serial("msa")
        return reply(200, {
            "token_type": "Bearer",
            "scope": TOKEN_SCOPE,
            "expires_in": 3600,
            "ext_expires_in": 3600,
            "access_token": make_token("msa", {"n": n}),
            "refresh_token": make_token("refresh", {"n": n, "client": client}),
        })

    # -- Xbox Live ----------------------------------------------------------------

    def json_body(self, headers, body):
        if media_type(headers) != "application/json":
            raise Refused(reply(400))
        try:
            data = json.loads(body.decode("utf-8"))
        except (UnicodeError, ValueError):
            raise Refused(reply(400))
        if not isinstance(data, dict):
            raise Refused(reply(400))
        return data

    @staticmethod
    def xbl_success(token, user_hash):
        return reply(200, {"IssueInstant": ISSUED, "NotAfter": EXPIRES, "Token": token,
                           "DisplayClaims": {"xui": [{"uhs": user_hash}]}})

    def do_xbl(self, headers, body, name, arg, base):
        data = self.json_body(headers, body)
        props = data.get("Properties")
        if (data.get("TokenType") != "JWT" or not re.fullmatch(r"http://[^/\s]+", str(data.get("RelyingParty")))
                or not isinstance(props, dict) or props.get("AuthMethod") != "RPS"
                or not isinstance(props.get("SiteName"), str) or not props["SiteName"]):
            return reply(400)
        ticket = props.get("RpsTicket")
        if not isinstance(ticket, str) or not ticket.startswith("d=") or read_token("msa", ticket[2:]) is None:
            return reply(400)
        return self.xbl_success(make_token("user", {"n": self.serial("user"), "uhs": USER_HASH}), USER_HASH)

    def do_xsts(self, headers, body, name, arg, base):
        data = self.json_body(headers, body)
        props = data.get("Properties")
        rp = data.get("RelyingParty")
        if (data.get("TokenType") != "JWT" or not re.fullmatch(r"rp://[^/\s]+/", str(rp))
                or not isinstance(props, dict) or props.get("SandboxId") != "RETAIL"):
            return reply(400)
        user_tokens = props.get("UserTokens")
        if not isinstance(user_tokens, list) or len(user_tokens) != 1:
            return reply(400)
        user = read_token("user", user_tokens[0])
        if user is None:
            return reply(400)
        if name == "xsts":
            code, _, message = arg.partition(" ")
            xerr = int(code)
            return reply(401, {"Identity": "0", "XErr": xerr,
                               "Message": message if message else XERR_MESSAGES.get(xerr, ""),
                               "Redirect": "https://start.ui.xboxlive.com/CreateAccount"},
                         headers=[("WWW-Authenticate", "XSTS error=%d" % xerr)])
        token = make_token("xsts", {"n": self.serial("xsts"), "uhs": user["uhs"], "rp": rp})
        return self.xbl_success(token, user["uhs"] + ("0" if name == "claims" else ""))

    # -- game services ------------------------------------------------------------

    @staticmethod
    def game_error(status, kind, message):
        return reply(status, {"path": "", "errorType": kind, "error": kind, "errorMessage": message,
                              "developerMessage": message})

    def do_login(self, headers, body, name, arg, base):
        data = self.json_body(headers, body)
        m = re.fullmatch(r"XBL3\.0 x=([^;]+);(.+)", str(data.get("identityToken")), re.S)
        if not m:
            return self.game_error(400, "BAD_REQUEST", "Invalid identity token.")
        xsts = read_token("xsts", m.group(2))
        if xsts is None or xsts.get("uhs") != m.group(1):
            return self.game_error(401, "UNAUTHORIZED", "Invalid identity token.")
        token = make_token("game", {"n": self.serial("game"), "xuid": XUID, "sub": GAME_USER})
        return reply(200, {"username": GAME_USER, "roles": [], "access_token": token,
                           "token_type": "Bearer", "expires_in": 86400})

    def do_profile(self, headers, body, name, arg, base):
        auth = headers.get("Authorization") or ""
        if not auth.startswith("Bearer ") or read_token("game", auth[len("Bearer "):]) is None \
                or name == "outdated":
            return self.game_error(401, "UNAUTHORIZED", "The token is not valid.")
        if name == "no profile":
            return self.game_error(404, "NOT_FOUND", "The server has not found anything matching the request URI")
        return reply(200, {"id": PLAYER_UUID, "name": arg if name == "rename" else PLAYER_NAME,
                           "skins": [], "capes": []})
