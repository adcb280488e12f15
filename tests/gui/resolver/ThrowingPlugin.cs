using System;
using System.Threading;

// A plugin of the host's that answers assembly lookups for names it knows and throws for all
// others, subscribed before the host makes its first dialog.
public static class ThrowingPlugin
{
    static int asked;

    public static int Asked
    {
        get { return Volatile.Read(ref asked); }
    }

    public static void Subscribe()
    {
        AppDomain.CurrentDomain.AssemblyResolve += (sender, args) =>
        {
            Interlocked.Increment(ref asked);
            throw new InvalidOperationException("the plugin knows nothing of " + args.Name);
        };
    }
}
