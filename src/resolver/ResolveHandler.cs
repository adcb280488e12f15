using System;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace AssemblyResolver
{
    static class ResolveHandler
    {
        // Native: the file to load for a failed lookup, or null when this library has no answer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string CandidatePath(string requestedName);

        static void Subscribe()
        {
            AppDomain.CurrentDomain.AssemblyResolve += OnResolveFailed;
        }

        static Assembly OnResolveFailed(object sender, ResolveEventArgs args)
        {
            string path = CandidatePath(args.Name);
            return path == null ? null : Assembly.LoadFrom(path);
        }
    }
}
