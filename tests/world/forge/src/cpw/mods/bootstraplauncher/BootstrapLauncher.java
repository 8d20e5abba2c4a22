package cpw.mods.bootstraplauncher;

/** Entry point of the world's modern loader versions; starts the world's game, found on the class path. */
public final class BootstrapLauncher {
    public static void main(String[] args) throws Exception {
        Class.forName("quillstone.world.Game").getMethod("start", String.class, String[].class)
            .invoke(null, BootstrapLauncher.class.getName(), args);
    }
}
