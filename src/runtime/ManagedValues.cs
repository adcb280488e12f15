using System;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

namespace Orvix.Runtime
{
    // Managed values made on the managed side. The runtime's native entry points for these do not
    // switch the calling thread into the state allocation needs, and abort the process when the
    // allocation starts a collection.
    static class ManagedValues
    {
        static string CopyText(IntPtr text, int length)
        {
            return Marshal.PtrToStringUni(text, length);
        }

        // What the runtime raises for a member call on null.
        static Exception NullReference()
        {
            return new NullReferenceException();
        }

        // The exception's type name, one NUL, then its message, in UTF-8 (a lone surrogate
        // becomes U+FFFD). Type.ToString names nested types "Outer+Inner" and generic ones with
        // their arguments. An exception that only wraps another says what it wraps.
        static byte[] Describe(Exception exception)
        {
            var text = new StringBuilder();
            text.Append(exception.GetType().ToString()).Append('\0').Append(MessageOf(exception));
            for (Exception outer = exception; Wraps(outer); outer = outer.InnerException)
            {
                Exception inner = outer.InnerException;
                text.Append(" ---> ").Append(inner.GetType().ToString()).Append(": ")
                    .Append(MessageOf(inner));
            }
            return Encoding.UTF8.GetBytes(text.ToString());
        }

        static bool Wraps(Exception exception)
        {
            return exception.InnerException != null
                && (exception is TargetInvocationException || exception is TypeInitializationException);
        }

        // A Message property is code of the exception's own and may fail.
        static string MessageOf(Exception exception)
        {
            try
            {
                return exception.Message ?? "";
            }
            catch (Exception failure)
            {
                return "(the message could not be read: " + failure.GetType().ToString() + ")";
            }
        }
    }
}
