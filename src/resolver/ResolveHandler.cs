using System;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace AssemblyResolver
{
    static class ResolveHandler
    {
        // Simple names of the modules this library references, in recorded order.
        static readonly string[] references = ReferencedNames();
        // Which 7-bit characters those names start with, one bit each.
        static readonly ulong firstLow = FirstCharacters(0);
        static readonly ulong firstHigh = FirstCharacters(64);

        // Native: the file to load for a failed lookup, or null when this library has no answer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string CandidatePath(string requestedName);

        static void Subscribe()
        {
            AppDomain.CurrentDomain.AssemblyResolve += OnResolveFailed;
        }

        static Assembly OnResolveFailed(object sender, ResolveEventArgs args)
        {
            // Kept in this method, not a call away: most names end here, and every subscription
            // asks it of every failed lookup in the process.
            string name = args.Name;
            if (name == null || name.Length == 0)
            {
                return null;
            }
            int first = name[0];
            ulong bits = first < 64 ? firstLow : first < 128 ? firstHigh : 0;
            if (((bits >> (first & 63)) & 1) == 0 || !NamesReference(name))
            {
                return null;
            }
            string path = CandidatePath(name);
            return path == null ? null : Orvix.Runtime.ModuleFile.Load(path);
        }

        // Every failed lookup in the process asks every subscription, and nearly all of them
        // name something else: those are refused without allocating or leaving managed code,
        // most of them on their first character. The comparison is ordinal and case-sensitive,
        // on the simple name (the text before the first comma).
        static bool NamesReference(string name)
        {
            foreach (string reference in references)
            {
                int length = reference.Length;
                if (name.Length >= length && (name.Length == length || name[length] == ',')
                    && string.CompareOrdinal(name, 0, reference, 0, length) == 0)
                {
                    return true;
                }
            }
            return false;
        }

        static ulong FirstCharacters(int from)
        {
            ulong bits = 0;
            foreach (string reference in references)
            {
                int first = reference[0] - from;
                if (first >= 0 && first < 64)
                {
                    bits |= 1UL << first;
                }
            }
            return bits;
        }

        static string[] ReferencedNames()
        {
            AssemblyName[] referenced = Assembly.GetExecutingAssembly().GetReferencedAssemblies();
            var names = new string[referenced.Length];
            for (int i = 0; i < referenced.Length; i++)
            {
                names[i] = referenced[i].Name;
            }
            return names;
        }
    }
}
