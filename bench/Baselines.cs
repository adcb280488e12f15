using System;
using System.IO;
using System.Reflection;
using OrvixManaged;

namespace OrvixBench
{
    // Managed pieces of the baselines: what a caller without the library would run, reached
    // through the runtime's native entry like the library's own calls.
    static class Baselines
    {
        static readonly FieldInfo resolveEvent = typeof(AppDomain).GetField(
            "AssemblyResolve", BindingFlags.Instance | BindingFlags.NonPublic);

        static string knownModulePath;

        // The fields the library copies, in the same order, into native memory.
        static unsafe void CopyGuids(ManagedZetGuid[] ids, IntPtr buffer, int capacity)
        {
            uint* words = (uint*)buffer;
            int count = Math.Min(ids.Length, capacity);
            for (int i = 0; i < count; i++)
            {
                ManagedZetGuid id = ids[i];
                words[0] = id.value0;
                words[1] = id.value1;
                words[2] = id.value2;
                words[3] = id.value3;
                words += 4;
            }
        }

        static Assembly AnswerNull(object sender, ResolveEventArgs args)
        {
            return null;
        }

        static Assembly AnswerKnownModule(object sender, ResolveEventArgs args)
        {
            return Assembly.LoadFrom(knownModulePath);
        }

        // A plain subscription, as the library's handler makes one.
        static void Subscribe()
        {
            AppDomain.CurrentDomain.AssemblyResolve += AnswerNull;
        }

        // The event's whole handler list. Delegates are immutable, so a list read here can be put
        // back later to return the event to exactly that state.
        static Delegate Subscriptions()
        {
            return (Delegate)resolveEvent.GetValue(AppDomain.CurrentDomain);
        }

        static void SetSubscriptions(Delegate list)
        {
            resolveEvent.SetValue(AppDomain.CurrentDomain, list);
        }

        static int CountSubscriptions()
        {
            Delegate list = Subscriptions();
            return list == null ? 0 : list.GetInvocationList().Length;
        }

        // The first handler that the library subscribed.
        static ResolveEventHandler LibraryHandler()
        {
            Delegate list = Subscriptions();
            if (list != null)
            {
                foreach (Delegate handler in list.GetInvocationList())
                {
                    if (handler.Method.DeclaringType.FullName == "AssemblyResolver.ResolveHandler")
                    {
                        return (ResolveEventHandler)handler;
                    }
                }
            }
            throw new InvalidOperationException("no subscription of the library's handler");
        }

        static ResolveEventHandler NullHandler()
        {
            return AnswerNull;
        }

        static ResolveEventHandler KnownModuleHandler(string path)
        {
            knownModulePath = path;
            return AnswerKnownModule;
        }

        static ResolveEventArgs Request(string name)
        {
            return new ResolveEventArgs(name);
        }

        static Assembly Ask(ResolveEventHandler handler, ResolveEventArgs request)
        {
            return handler(null, request);
        }

        // A lookup the runtime cannot satisfy: it raises the event, which runs every handler.
        static bool FailLookup(string name)
        {
            try
            {
                Assembly.Load(name);
                return false;
            }
            catch (FileNotFoundException)
            {
                return true;
            }
        }

        static void Collect()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }
}
