package quillstone.world.forge;

import java.io.IOException;
import java.io.InputStream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/** The "installertools" processor: one task per run, chosen by --task. */
public final class InstallerTools {
    public static void main(String[] args) {
        Tool t = new Tool("installertools", args);
        String task = t.get("--task");
        if (task.equals("MCP_DATA")) {
            // The mappings file of the MCP/NeoForm archive: entry config/<key>.tsrg.
            t.write(t.get("--output"), entry(t, t.get("--input"), "config/" + t.get("--key") + ".tsrg"));
        } else if (task.equals("DOWNLOAD_MOJMAPS")) {
            // The world has no mappings to download; the file names what was asked for.
            t.write(t.get("--output"), Tool.utf8("# mappings of the quillstone test world\nversion="
                + t.get("--version") + "\nside=" + t.get("--side") + "\n"));
        } else if (task.equals("MERGE_MAPPING")) {
            t.write(t.get("--output"), Tool.utf8("# merged\n"), t.read(t.get("--left")), t.read(t.get("--right")));
        } else if (task.equals("EXTRACT_FILES") || task.equals("BUNDLER_EXTRACT")) {
            t.fail(3, "server task " + task + " run for a client install");
        } else {
            t.fail(4, "unknown task " + task);
        }
    }

    private static byte[] entry(Tool t, String archive, String name) {
        try {
            ZipFile z = new ZipFile(archive);
            try {
                ZipEntry e = z.getEntry(name);
                if (e == null) {
                    t.fail(5, archive + " has no " + name);
                }
                InputStream in = z.getInputStream(e);
                return Tool.readAll(in);
            } finally {
                z.close();
            }
        } catch (IOException e) {
            t.fail(5, "cannot read " + archive + ": " + e);
            return null;
        }
    }
}
