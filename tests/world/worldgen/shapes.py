"""The version documents the generator makes itself, one function per shape."""

OSX = [{"action": "allow", "os": {"name": "osx"}}]
NOT_OSX = [{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}]
LINUX = [{"action": "allow", "os": {"name": "linux"}}]
WINDOWS = [{"action": "allow", "os": {"name": "windows"}}]


def feature(name, value):
    return {"rules": [{"action": "allow", "features": {name: True}}], "value": value}


MODERN_GAME_ARGS = [
    "--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
    "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
    "--accessToken", "${auth_access_token}", "--clientId", "${clientid}", "--xuid", "${auth_xuid}",
    "--userType", "${user_type}", "--versionType", "${version_type}",
    feature("is_demo_user", "--demo"),
    feature("has_custom_resolution", ["--width", "${resolution_width}", "--height", "${resolution_height}"]),
    feature("has_quick_plays_support", ["--quickPlayPath", "${quickPlayPath}"]),
    feature("is_quick_play_singleplayer", ["--quickPlaySingleplayer", "${quickPlaySingleplayer}"]),
    feature("is_quick_play_multiplayer", ["--quickPlayMultiplayer", "${quickPlayMultiplayer}"]),
    feature("is_quick_play_realms", ["--quickPlayRealms", "${quickPlayRealms}"]),
]

MODERN_JVM_ARGS = [
    {"rules": OSX, "value": ["-XstartOnFirstThread"]},
    {"rules": WINDOWS, "value": "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"},
    {"rules": [{"action": "allow", "os": {"arch": "x86"}}], "value": "-Xss1M"},
    {"rules": LINUX, "value": "-Dqls.os=linux"},
    "-Djava.library.path=${natives_directory}",
    "-Djna.tmpdir=${natives_directory}",
    "-Dorg.lwjgl.system.SharedLibraryExtractPath=${natives_directory}",
    "-Dio.netty.native.workdir=${natives_directory}",
    "-Dminecraft.launcher.brand=${launcher_name}",
    "-Dminecraft.launcher.version=${launcher_version}",
    "-cp", "${classpath}",
]

PRE119_JVM_ARGS = [
    {"rules": OSX, "value": ["-XstartOnFirstThread"]},
    {"rules": WINDOWS, "value": "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"},
    {"rules": [{"action": "allow", "os": {"name": "windows", "version": "^10\\."}}],
     "value": ["-Dos.name=Windows 10", "-Dos.version=10.0"]},
    {"rules": [{"action": "allow", "os": {"arch": "x86"}}], "value": "-Xss1M"},
    "-Djava.library.path=${natives_directory}",
    "-Dminecraft.launcher.brand=${launcher_name}",
    "-Dminecraft.launcher.version=${launcher_version}",
    "-cp", "${classpath}",
]

LEGACY_VIRTUAL_ARGS = ("--username ${auth_player_name} --session ${auth_session} --version ${version_name} "
                       "--gameDir ${game_directory} --assetsDir ${game_assets} --uuid ${auth_uuid} "
                       "--accessToken ${auth_access_token} --userProperties ${user_properties} "
                       "--userType ${user_type}")
LEGACY_OLD_ARGS = ("${auth_player_name} ${auth_session} --gameDir ${game_directory} --assetsDir ${game_assets} "
                   "--tweakClass net.minecraft.launchwrapper.AlphaVanillaTweaker")

LWJGL3 = "3.3.3"
LWJGL3_OLD = "3.2.2"


def _lwjgl_modern(libs, artifact):
    """The separate-natives shape: the artifact, then one classifier library per system."""
    name = f"org.lwjgl:{artifact}:{LWJGL3}"
    return [libs.artifact(name),
            libs.artifact(f"{name}:natives-linux", rules=LINUX),
            libs.artifact(f"{name}:natives-windows", rules=WINDOWS),
            libs.artifact(f"{name}:natives-macos", rules=OSX)]


def modern(ctx, vid, vtype, java, fillers, filler_sizes=None, url_lib=False):
    libs = ctx.libs
    out = [libs.artifact("org.qlsworld:core:1.0"), libs.artifact("org.qlsworld:netcode:4.1.0")]
    out += _lwjgl_modern(libs, "lwjgl") + _lwjgl_modern(libs, "lwjgl-glfw")
    out.append(libs.artifact("ca.weblite:java-objc-bridge:1.1", rules=OSX))
    for i in range(fillers):
        size = filler_sizes[i] if filler_sizes else None
        out.append(libs.artifact(f"org.qlsworld:lib-{i:02d}:1.{i}.0", size=size))
    if url_lib:
        # A library with only a repository base (no trailing "/": the launcher adds it).
        ctx.libs.put("org.qlsworld:repo-lib:1.2", root="repo")
        out.append({"name": "org.qlsworld:repo-lib:1.2", "url": ctx.url("repo")})
    return {
        "arguments": {"game": list(MODERN_GAME_ARGS), "jvm": list(MODERN_JVM_ARGS)},
        "assets": "27", "complianceLevel": 1, "id": vid, "javaVersion": java, "libraries": out,
        "logging": ctx.logging("client-27.xml"), "mainClass": "net.minecraft.client.main.Main",
        "minimumLauncherVersion": 21, "type": vtype,
    }


def pre119(ctx, vid):
    """arguments, but natives as natives maps with classifiers (one with ${arch}); authlib 2.1.28."""
    libs = ctx.libs
    out = [libs.artifact("org.qlsworld:core:1.0"), libs.artifact("com.mojang:authlib:2.1.28")]
    for artifact in ("lwjgl", "lwjgl-glfw"):
        name = f"org.lwjgl:{artifact}:{LWJGL3_OLD}"
        out.append(libs.artifact(name, rules=NOT_OSX))
        out.append(libs.natives(name, {"linux": "natives-linux", "windows": "natives-windows"},
                                rules=NOT_OSX, extract=False))
    out.append(libs.natives("org.qlsworld:jinput-platform:2.0.5",
                            {"linux": "natives-linux-${arch}", "windows": "natives-windows-${arch}"},
                            artifact=False))
    out.append(libs.natives("ca.weblite:java-objc-bridge:1.0.0", {"osx": "natives-osx"}, rules=OSX))
    return {
        "arguments": {"game": MODERN_GAME_ARGS[:24], "jvm": list(PRE119_JVM_ARGS)},
        "assets": "18", "complianceLevel": 1, "id": vid,
        "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17}, "libraries": out,
        "logging": ctx.logging("client-1.12.xml"), "mainClass": "net.minecraft.client.main.Main",
        "minimumLauncherVersion": 21, "type": "release",
    }


def _lwjgl2(libs):
    return [libs.artifact("org.lwjgl.lwjgl:lwjgl:2.9.0"), libs.artifact("org.lwjgl.lwjgl:lwjgl_util:2.9.0"),
            libs.natives("org.lwjgl.lwjgl:lwjgl-platform:2.9.0",
                         {"linux": "natives-linux", "osx": "natives-osx", "windows": "natives-windows"},
                         artifact=False),
            libs.natives("net.java.jinput:jinput-platform:2.0.5",
                         {"linux": "natives-linux", "osx": "natives-osx", "windows": "natives-windows"},
                         artifact=False)]


def legacy_virtual(ctx, vid):
    """minecraftArguments with the virtual "legacy" asset index."""
    libs = ctx.libs
    out = [libs.artifact("org.qlsworld:core:1.0"), libs.artifact("net.sf.jopt-simple:jopt-simple:4.5")]
    return {
        "assets": "legacy", "complianceLevel": 0, "id": vid,
        "javaVersion": {"component": "jre-legacy", "majorVersion": 8}, "libraries": out + _lwjgl2(libs),
        "mainClass": "net.minecraft.client.main.Main", "minecraftArguments": LEGACY_VIRTUAL_ARGS,
        "minimumLauncherVersion": 13, "type": "release",
    }


def legacy_old(ctx, vid, vtype, java=True):
    """Alpha and beta: launchwrapper, map_to_resources index; `java` False leaves out javaVersion."""
    libs = ctx.libs
    out = [libs.artifact("net.minecraft:launchwrapper:1.5"), libs.artifact("net.sf.jopt-simple:jopt-simple:4.5"),
           libs.artifact("org.ow2.asm:asm-all:4.1")]
    doc = {
        "assets": "pre-1.6", "complianceLevel": 0, "id": vid, "libraries": out + _lwjgl2(libs),
        "mainClass": "net.minecraft.launchwrapper.Launch", "minecraftArguments": LEGACY_OLD_ARGS,
        "minimumLauncherVersion": 7, "type": vtype,
    }
    if java:
        doc["javaVersion"] = {"component": "jre-legacy", "majorVersion": 8}
    return doc


def child(ctx, vid, parent, loader_jar):
    """A version that inherits from `parent`: own main class (in a url-only library), own arguments,
    and a newer copy of one of the parent's libraries."""
    return {
        "arguments": {"game": ["--qls-child", vid], "jvm": ["-Dqls.child=" + vid]},
        "id": vid, "inheritsFrom": parent,
        "libraries": [
            {"name": loader_jar, "url": ctx.url("repo") + "/"},
            ctx.libs.artifact("org.qlsworld:core:2.0"),
        ],
        "mainClass": "quillstone.world.child.ChildMain",
        "releaseTime": "2027-02-02T10:00:00+00:00", "time": "2027-02-02T10:00:00+00:00", "type": "release",
    }
